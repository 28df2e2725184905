# Initialised after "menus" (its path sorts later).
import journal


def init_menu():
    journal.record("later", "init_menu")
