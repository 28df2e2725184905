import journal


def init_panels():
    journal.record("menus", "init_panels")
    journal.act("menus.init_panels")
