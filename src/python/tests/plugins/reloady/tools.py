import journal

journal.record("run", __name__)
VERSION = journal.control.get("reloady.version", 1)
