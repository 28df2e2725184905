# A hook module and the support modules it uses; every module notes each run of its file.
import journal
from . import eventlog, pyqtx, tools
from .libs3 import a

journal.record("run", __name__)


def before_event(event):
    journal.record("reloady", "before", tools.VERSION)
