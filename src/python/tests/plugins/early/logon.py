# Module-level code that calls the program while the session is loading it.
import journal
import py_pellora_core

try:
    py_pellora_core.print_info("loading")
except ValueError as error:
    journal.record("early", "loading", str(error))


def logon():
    journal.record("early", "logon")
