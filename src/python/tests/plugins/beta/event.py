# Only the before hook: every after and error call finds no function here.
import journal


def before_event(event):
    journal.record("beta", "before", type(event).__name__, event.kind, event.number)
    journal.act("beta.before")
