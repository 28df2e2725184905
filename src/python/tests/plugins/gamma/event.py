# A plug-in of another universe.
import journal


def before_event(event):
    journal.record("gamma", "before", event.number)


def after_event(event):
    journal.record("gamma", "after", event.number)
