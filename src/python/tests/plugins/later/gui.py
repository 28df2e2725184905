import journal


def init_panels():
    journal.record("later", "init_panels")
