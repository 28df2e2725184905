import journal


def before_event(event):
    journal.record("alpha", "before", type(event).__name__, event.kind, event.number)
    journal.act("alpha.before")


def after_event(event):
    journal.record("alpha", "after", type(event).__name__, event.kind, event.number)


def error_event(error, event):
    journal.record("alpha", "error", type(error).__name__, error.code, error.text, type(event).__name__, event.number)
