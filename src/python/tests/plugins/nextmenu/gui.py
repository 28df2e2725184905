import journal


def init_panels():
    journal.record("nextmenu", "init_panels")
