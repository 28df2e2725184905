# Initialised after "menus": its path sorts after it.
import journal


def init_menu():
    journal.record("nextmenu", "init_menu")
