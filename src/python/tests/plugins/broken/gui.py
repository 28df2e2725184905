import journal


def init_panels():
    journal.record("broken", "init_panels")
