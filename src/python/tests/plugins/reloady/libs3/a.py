import journal

journal.record("run", __name__)
