"""Functions bound by callable keys "<id>|tools.<function>": a module of the plug-in folder."""
import journal


def run():
    journal.record("tools.run")
    journal.act("tools.run")


def tick():
    journal.record("tools.tick")
    journal.act("tools.tick")


def callback(*values):
    journal.record("callback", values)
    journal.act("callback")
