# A hook module whose folder name starts with another package's name ("reloady").
import journal

journal.record("run", __name__)


def before_event(event):
    journal.record("reloady2", "before")
