"""The document a gaugehost command prints on standard output when it fails under
--json: the line it writes on standard error, without "gaugehost: ", and its exit code."""


def json_error(line, exit_code):
    """The document for a failure whose stderr line (without its newline) is `line`."""
    return {"format": "gaugehost-error", "version": 1, "error": line[len("gaugehost: "):], "exitCode": exit_code}
