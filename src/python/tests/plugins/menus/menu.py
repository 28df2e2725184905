import journal


def init_menu():
    journal.record("menus", "init_menu")
    journal.act("menus.init_menu")
