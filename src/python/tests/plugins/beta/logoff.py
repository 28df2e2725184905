import journal


def logoff():
    journal.record("beta", "logoff")
    return journal.control.get("beta.logoff")
