import journal


def logon():
    journal.record("gamma", "logon")
