"""Both tools, their completions and manual pages, as `cmake --install` of the
build puts them under a prefix (the installed hsibench runs); bash completion
offers every command and each command's options (files after an option that takes
one, the commands after help); zsh's completion function hands every command and
option to zsh's completion system, and zsh at a terminal completes with it; each
manual page names every command. The commands and options expected are the tools'
own (--cli-definition), so a command added later is checked too.

usage: completion_cli.py CMAKE GAU_BUILD WINE_RUN GAUGEHOST HSIBENCH SCRATCH_DIR"""
import json
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from run_program import run_program  # noqa: E402
from scratch import fresh_folder  # noqa: E402

CMAKE, GAU_BUILD, WINE_RUN, GAUGEHOST, HSIBENCH, SCRATCH = sys.argv[1:7]
del sys.argv[1:7]
TOOLS = {"gaugehost": [WINE_RUN, GAUGEHOST], "hsibench": [HSIBENCH]}


def definition(tool):
    code, out, err = run_program([*TOOLS[tool], "--cli-definition"], timeout=120)
    assert code == 0, err
    return json.loads(out)


def setUpModule():
    global PREFIX, DEFINITIONS
    PREFIX = fresh_folder(SCRATCH, "prefix")
    code, _, err = run_program([CMAKE, "--install", GAU_BUILD, "--prefix", PREFIX], timeout=120)  # both tools
    assert code == 0, err
    DEFINITIONS = {tool: definition(tool) for tool in TOOLS}


def bash_complete(tool, line):
    """What bash completion offers for the line (the cursor at its end)."""
    script = ('source "$1"; COMP_LINE=$2; read -ra COMP_WORDS <<< "$2"; [[ $2 == *" " ]] && COMP_WORDS+=("");'
              'COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _%s; printf "%%s\\n" "${COMPREPLY[@]}"' % tool)
    completion = os.path.join(PREFIX, "share/bash-completion/completions", tool)
    result = subprocess.run(["bash", "-c", script, "bash", completion, line], capture_output=True, text=True,
                            cwd=SCRATCH, check=True)
    return [word for word in result.stdout.splitlines() if word]


def zsh_offers(tool, words):
    """What the zsh function hands to _describe and _arguments for the words so far."""
    stubs = ('_describe() { print -rl -- "${(@P)${@[-1]}}" }; _arguments() { print -rl -- "$@" };'
             'compdef() { }; words=(%s); CURRENT=${#words}; source "$1"' % " ".join(words))
    completion = os.path.join(PREFIX, "share/zsh/site-functions", "_" + tool)
    result = subprocess.run(["zsh", "-f", "-c", stubs, "zsh", completion], capture_output=True, text=True, check=True)
    return result.stdout


class Installed(unittest.TestCase):
    def test_both_tools_install_their_completions_and_pages(self):
        for tool in TOOLS:
            for path in ["share/bash-completion/completions/" + tool, "share/zsh/site-functions/_" + tool,
                         "share/man/man1/%s.1" % tool]:
                self.assertTrue(os.path.isfile(os.path.join(PREFIX, path)), path)
        self.assertTrue(os.access(os.path.join(PREFIX, "bin/gaugehost"), os.X_OK))  # run by tests/launcher
        code, out, err = run_program([os.path.join(PREFIX, "bin/hsibench"), "--version"])
        self.assertEqual((code, out, err), (0, "hsibench %s\n" % DEFINITIONS["hsibench"]["version"], ""))


class BashCompletion(unittest.TestCase):
    def test_offers_every_command_and_option(self):
        for tool, program in DEFINITIONS.items():
            commands = [c["name"] for c in program["commands"]]
            self.assertEqual(bash_complete(tool, tool + " "), commands)
            self.assertEqual(bash_complete(tool, tool + " help "), commands)
            self.assertEqual(bash_complete(tool, tool + " --"), ["--version", "--help"])
            for command in program["commands"]:
                with self.subTest(tool=tool, command=command["name"]):
                    options = [name for option in command["options"] for name in option["names"]]
                    self.assertEqual(bash_complete(tool, "%s %s -" % (tool, command["name"])), options)
                    long_options = [n for n in options if n.startswith("--")]
                    self.assertEqual(bash_complete(tool, "%s %s --" % (tool, command["name"])), long_options)

    def test_offers_files_where_a_file_goes_and_nothing_for_a_number(self):
        for name in ("module-for-completion.gau", "with space for-completion.gau"):
            with open(os.path.join(SCRATCH, name), "w"):
                pass
        self.assertEqual(bash_complete("gaugehost", "gaugehost render -o module-for-c"), ["module-for-completion.gau"])
        self.assertEqual(bash_complete("gaugehost", "gaugehost inspect with"), ["with space for-completion.gau"])
        self.assertEqual(bash_complete("gaugehost", "gaugehost inspect module-for-c"), ["module-for-completion.gau"])
        self.assertEqual(bash_complete("gaugehost", "gaugehost render --heading module-for-c"), [])
        self.assertEqual(bash_complete("hsibench", "hsibench fly -o module-for-c"), ["module-for-completion.gau"])


class ZshCompletion(unittest.TestCase):
    def test_hands_every_command_and_option_to_zsh(self):
        for tool, program in DEFINITIONS.items():
            listed = zsh_offers(tool, [tool, "''"]).splitlines()
            self.assertEqual([line.split(":")[0] for line in listed], [c["name"] for c in program["commands"]])
            for command in program["commands"]:
                with self.subTest(tool=tool, command=command["name"]):
                    offered = zsh_offers(tool, [tool, command["name"], "''"])
                    for option in command["options"]:
                        for name in option["names"]:
                            self.assertRegex(offered, r"(^|\n)(\*|\([^)]*\))?%s\[" % name.replace("-", r"\-"))
                    for argument in command["arguments"]:
                        self.assertIn(":%s:" % argument["name"], offered)


# zsh itself at a terminal (zsh/zpty): each line is typed with a Tab and Enter, and
# the tools are stand-in functions that print the line that completion made.
ZSH_DRIVER = r"""
zmodload zsh/zpty
zpty z 'zsh -f -i'
zpty -w z "source ${(q)1}"
shift
for line in "$@"; do
    zpty -w -n z "$line"$'\t\n'
    zpty -r z out $'*RAN:*:END*'
    print -r -- "${${out##*RAN:}%%:END*}"
done
zpty -d z
"""
ZSH_SETUP = """PS1='> '
fpath=(%s $fpath)
autoload -U compinit && compinit -u -D
gaugehost() { print -r -- "RAN:gaugehost $*:END" }
hsibench() { print -r -- "RAN:hsibench $*:END" }
"""


class ZshAtATerminal(unittest.TestCase):
    def test_tab_completes_commands_options_and_files(self):
        with open(os.path.join(SCRATCH, "module-for-completion.gau"), "w"):
            pass
        setup, driver = os.path.join(SCRATCH, "zsh-setup"), os.path.join(SCRATCH, "zsh-driver")
        with open(setup, "w") as f:
            f.write(ZSH_SETUP % os.path.join(PREFIX, "share/zsh/site-functions"))
        with open(driver, "w") as f:
            f.write(ZSH_DRIVER)
        typed = {"gaugehost ren": "gaugehost render", "gaugehost render --hea": "gaugehost render --heading",
                 "gaugehost render -o module-for-c": "gaugehost render -o module-for-completion.gau",
                 "gaugehost help dif": "gaugehost help diff", "hsibench fl": "hsibench fly",
                 "hsibench serve --sc": "hsibench serve --scenarios"}
        result = subprocess.run(["zsh", "-f", driver, setup, *typed], capture_output=True, text=True, cwd=SCRATCH,
                                timeout=60)
        self.assertEqual([line.strip() for line in result.stdout.replace("\r", "").splitlines()],
                         list(typed.values()), result.stderr)


class ManualPages(unittest.TestCase):
    def test_each_page_names_every_command_and_the_exit_codes(self):
        for tool, program in DEFINITIONS.items():
            with self.subTest(tool=tool):
                page_file = os.path.join(PREFIX, "share/man/man1/%s.1" % tool)
                result = subprocess.run(["man", "--warnings", "-l", page_file], capture_output=True, text=True,
                                        check=True, env={**os.environ, "MANWIDTH": "100", "MANPAGER": "cat"})
                self.assertEqual(result.stderr, "")
                page = result.stdout
                for heading in ["NAME", "SYNOPSIS", "COMMANDS", "EXIT STATUS", "SEE ALSO"]:
                    self.assertIn("\n" + heading + "\n", page)
                self.assertRegex(page, r"NAME\n +%s +- +\S" % tool)
                self.assertRegex(page, r"SEE ALSO\n +%s\(1\)\n" % [t for t in TOOLS if t != tool][0])
                for command in program["commands"]:
                    self.assertIn("   %s %s " % (tool, command["name"]), page)
                    example = command["footer"].split("Example:\n  ")[1].split("\n")[0]
                    self.assertIn(example, page)
                    for option in command["options"]:
                        self.assertIn(option["names"][-1], page)

    def test_man_finds_the_page_under_the_prefix(self):
        result = subprocess.run(["man", "-w", "hsibench"], capture_output=True, text=True,
                                env={**os.environ, "MANPATH": os.path.join(PREFIX, "share/man")})
        self.assertEqual(result.stdout.strip(), os.path.join(PREFIX, "share/man/man1/hsibench.1"))


if __name__ == "__main__":
    unittest.main()
