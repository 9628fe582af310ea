"""gaugehost session as a client drives it: requests in, answers and frames out, the
frames equal to gaugehost render of the same state, bad requests answered without
ending the session, and a fault in module code ending it with one line and exit 2.

usage: session_cli.py WINE_RUN GAUGEHOST GAU HOSTILE_GAUGE SCRATCH_DIR"""
import concurrent.futures
import json
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from rendering import rendered_pixels, state_args  # noqa: E402
from run_program import run_program, run_program_binary  # noqa: E402
from scratch import fresh_folder  # noqa: E402

WINE_RUN, GAUGEHOST, GAU, FAULT_TRANSFORM, SCRATCH = sys.argv[1:6]
# FAULT_TRANSFORM is the hostile fixture gauge; this makes its x input transform divide by zero.
os.environ["HOSTILE_GAUGE"] = "divide_by_zero@transform"
del sys.argv[1:6]

FAULT_LINE = re.compile(r"^gaugehost: the module faulted in (.+): (.+) \(0x[0-9a-f]{8} at 0x[0-9a-f]{8}\)\n$")


def session(requests, module=GAU):
    """Runs one session over the requests (objects, or raw lines as bytes); returns
    (exit code, answers with any frame's pixels under "pixels", stderr, raw stdout)."""
    lines = [r if isinstance(r, bytes) else json.dumps(r).encode() for r in requests]
    code, out, err = run_program_binary([WINE_RUN, GAUGEHOST, "session", module], b"".join(l + b"\n" for l in lines))
    answers, at = [], 0
    while at < len(out):
        end = out.index(b"\n", at)
        answer = json.loads(out[at:end])
        at = end + 1
        if answer.get("op") == "frame" and answer["ok"]:
            answer["pixels"] = out[at:at + answer["bytes"]]
            at += answer["bytes"]
        answers.append(answer)
    return code, answers, err, out


def rendered_rgba(args, scratch_name):
    out = os.path.join(fresh_folder(SCRATCH, scratch_name), "render.png")
    return rendered_pixels([WINE_RUN, GAUGEHOST], GAU, args, out)


STATE = {"heading": 123.4, "course": 200, "deviation": -50, "glideslope": 60, "distance": 9.95, "nav": 1, "gs": 0}
STATE_ARGS = state_args(STATE)
CLICKS = [(40, 300), (40, 300), (10, 300)]  # course 200 -> 201 -> 202 -> 201
SIZES = [(292, 342), (584, 684), (200, 234)]


class Protocol(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        run_program([WINE_RUN, GAUGEHOST, "--help"])  # the Wine prefix exists first
        requests = [{"op": "describe"}, {"op": "set", "variables": STATE}]
        requests += [{"op": "click", "x": x, "y": y} for x, y in CLICKS]
        requests += [{"op": "point", "x": 31, "y": 300}, {"op": "point", "x": 64, "y": 300}]
        requests += [{"op": "frame", "width": w, "height": h} for w, h in SIZES]
        requests += [{"op": "frame", "evaluation": True, "id": "last"}, {"op": "quit"}, {"op": "describe"}]
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            ran = pool.submit(session, requests)
            click_args = [arg for x, y in CLICKS for arg in ("--click", "%d,%d" % (x, y))]
            cls.renders = list(pool.map(lambda size: rendered_rgba(STATE_ARGS + click_args + ["--size", "%dx%d" % size],
                                                                    "render_%dx%d" % size), SIZES))
            cls.code, cls.answers, cls.err, cls.raw = ran.result()

    def test_the_session_ends_at_quit_and_answers_nothing_after_it(self):
        self.assertEqual((self.code, self.err), (0, ""))
        self.assertEqual([a["op"] for a in self.answers],
                         ["describe", "set"] + ["click"] * 3 + ["point"] * 2 + ["frame"] * 4 + ["quit"])
        self.assertTrue(all(a["ok"] for a in self.answers), self.answers)
        # Answer lines end in LF alone.
        first_line = self.raw[:self.raw.index(b"\n") + 1]
        self.assertFalse(first_line.endswith(b"\r\n"))

    def test_describe_gives_size_variables_and_mouse_areas(self):
        describe = self.answers[0]
        self.assertEqual((describe["format"], describe["width"], describe["height"], describe["pixels"]),
                         ("gaugehost-session", 292, 342, "rgba"))
        self.assertEqual({v["name"]: v["varId"] for v in describe["variables"]},
                         {"heading": 81, "course": 45, "deviation": 40, "glideslope": 41, "distance": 31,
                          "nav": 43, "gs": 44})
        boxes = [e for e in describe["mouseAreas"]["entries"] if e["kind"] == "ActiveBox"]
        self.assertEqual([(b["x"], b["y"], b["width"], b["height"], b["cursorId"], b["eventId"]) for b in boxes],
                         [(0, 278, 32, 64, 2, 0x1007E), (32, 278, 32, 64, 1, 0x1007F)])

    def test_set_answers_every_variable_by_number(self):
        self.assertEqual(self.answers[1]["variables"],
                         {"31": 9.95, "40": -50, "41": 60, "43": 1, "44": 0, "45": 200, "81": 123.4})

    def test_clicks_turn_the_course_and_points_only_look(self):
        clicks = [(a["box"], a["cursorId"], a["eventId"], a["courseBefore"], a["courseAfter"])
                  for a in self.answers[2:5]]
        self.assertEqual(clicks, [(3, 1, 0x1007F, 200, 201), (3, 1, 0x1007F, 201, 202), (2, 2, 0x1007E, 202, 201)])
        left, outside = self.answers[5:7]
        self.assertEqual((left["hit"], left["box"], left["cursorId"], left["helpId"]), (True, 2, 2, 42022))
        self.assertNotIn("courseAfter", left)
        self.assertEqual(outside["hit"], False)

    def test_frames_equal_renders_of_the_same_state_pixel_for_pixel(self):
        for answer, (size, rgba) in zip(self.answers[7:10], self.renders):
            with self.subTest(size=size):
                self.assertEqual((answer["width"], answer["height"]), size)
                self.assertEqual(answer["bytes"], size[0] * size[1] * 4)
                self.assertTrue(answer["pixels"] == rgba, "the frame differs from the render")

    def test_a_frame_can_carry_its_evaluation(self):
        last = self.answers[10]
        self.assertEqual((last["id"], last["width"], last["height"]), ("last", 292, 342))
        self.assertEqual(last["pixels"], self.answers[7]["pixels"])
        evaluation = last["evaluation"]
        self.assertEqual(evaluation["variables"]["45"], 201)
        card = evaluation["elements"][1]
        self.assertEqual((card["kind"], card["inputs"][0]["value"]), ("SpriteElement", 123.4))
        self.assertEqual([e["shows"] for e in evaluation["elements"][12:15]], [1003, 1203, 1100])


class BadRequests(unittest.TestCase):
    def test_a_bad_request_gets_an_error_and_the_next_one_works(self):
        bad = [
            (b"not json", "not one JSON object"),
            (b"[1, 2]", "not one JSON object"),
            ({"variables": {}}, '"op"'),
            ({"op": "fly"}, 'unknown op "fly"'),
            ({"op": "frame", "scale": 2}, 'unknown key "scale"'),
            ({"op": "set", "variables": {"altitude": 3000}}, '"altitude"'),
            ({"op": "set", "variables": {"heading": 10, "course": "north"}}, '"course"'),
            ({"op": "set", "variables": [81, 10]}, '"variables"'),
            ({"op": "click", "x": 40}, '"y" is missing'),
            ({"op": "click", "x": 40.5, "y": 300}, '"x" must be a whole number'),
            ({"op": "frame", "width": 0, "height": 10}, '"width"'),
            ({"op": "frame", "width": 100}, '"height" is missing'),
            ({"op": "frame", "width": 100, "height": 100000}, '"height"'),
            ({"op": "frame", "evaluation": "yes"}, '"evaluation"'),
            (b'{"op": "set", "variables": {"heading": 1}' + b" " * (1 << 20) + b"}", "longer than 1 MiB"),
            # Numbers that no double holds, in any field.
            (b'{"op": "set", "variables": {"heading": 1e400}}', "beyond the range of a double"),
            (b'{"op": "set", "variables": {"course": -1e400}}', "beyond the range of a double"),
            (b'{"op": "set", "variables": {"heading": 1' + b"0" * 400 + b'}}', "beyond the range of a double"),
            (b'{"op": "frame", "width": 1e400, "height": 10}', "beyond the range of a double"),
            (b'{"op": "describe", "id": -' + b"9" * 400 + b'}', "beyond the range of a double"),
            # What follows a NUL is part of the line, not its end.
            (b'{"op": "set", "variables": {"heading": 1}}\x00{"op": "quit"}', "NUL"),
            # One variable or key given twice: by name and number, and any repeated key.
            ({"op": "set", "variables": {"heading": 1, "81": 2}}, '"heading" and "81" both set variable 81'),
            (b'{"op": "set", "variables": {"heading": 1, "heading": 2}}', 'key "heading" appears twice'),
            (b'{"op": "set", "op": "set", "variables": {}}', 'key "op" appears twice'),
            (b'{"op": "describe", "id": [{"a": 1, "a": 2}]}', 'key "a" appears twice'),
            # Nesting that writing the answer back would recurse through: refused as read.
            (b'{"op": "quit", "id": ' + b"[" * 100000 + b"]" * 100000 + b"}", "nested more than 64 deep"),
            (b'{"op": "set", "variables": {"heading": 1}, "id": ' + b"[" * 64 + b"]" * 64 + b"}",
             "nested more than 64 deep"),
        ]
        requests = []
        for request, _ in bad:
            requests += [request, {"op": "set", "variables": {}}]
        requests.append({"op": "frame", "width": 10, "height": 12})
        deepest = []  # with the request's object, nested as deep as may be
        for _ in range(62):
            deepest = [deepest]
        requests.append({"op": "describe", "id": deepest})
        code, answers, err, _ = session(requests)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(len(answers), 2 * len(bad) + 2)
        self.assertEqual((answers[-1]["ok"], answers[-1]["id"]), (True, deepest))
        answers.pop()
        for (request, expected), answer, after in zip(bad, answers[0::2], answers[1::2]):
            with self.subTest(expected=expected):
                self.assertFalse(answer["ok"])
                self.assertIn(expected, answer["error"])
                self.assertTrue(after["ok"])
                # A refused set changes nothing: not even the valid heading beside a bad course.
                self.assertEqual(after["variables"]["81"], 30)
        self.assertEqual((answers[-1]["ok"], len(answers[-1]["pixels"])), (True, 10 * 12 * 4))

    def test_end_of_input_ends_the_session_cleanly(self):
        code, answers, err, _ = session([{"op": "set", "variables": {"nav": 0}}])
        self.assertEqual((code, err, len(answers)), (0, "", 1))

    def test_a_fault_in_a_transform_ends_the_session_with_one_line(self):
        code, answers, err, _ = session([{"op": "set", "variables": {"heading": 5}}, {"op": "describe"},
                                         {"op": "frame"}, {"op": "set", "variables": {}}], FAULT_TRANSFORM)
        self.assertEqual(code, 2, err)
        match = FAULT_LINE.match(err)
        self.assertIsNotNone(match, err)
        self.assertEqual(match.groups(), ("the x input transform of element 1 (SliderElement)", "integer division by zero"))
        # The answers before the fault are whole; the fixture sets up no mouse areas to describe.
        self.assertEqual([(a["op"], a["ok"]) for a in answers], [("set", True), ("describe", False)])
        self.assertIn("no mouse areas", answers[1]["error"])

    def test_a_module_that_cannot_be_loaded_is_one_line_and_exit_2(self):
        code, answers, err, _ = session([{"op": "describe"}], os.path.join(SCRATCH, "missing.gau"))
        self.assertEqual((code, answers, len(err.splitlines())), (2, [], 1), err)
        self.assertTrue(err.startswith("gaugehost: "), err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
