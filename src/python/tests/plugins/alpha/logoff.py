import journal


def logoff():
    journal.record("alpha", "logoff")
    return journal.control.get("alpha.logoff")
