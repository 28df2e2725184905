import journal


def init_actions():
    journal.record("menus", "init_actions")
