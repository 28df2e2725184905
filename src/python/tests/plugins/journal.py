"""What the fixture plug-ins did, in order, and what the tests ask them to do."""
import sys

calls = []
control = {}


def record(*entry):
    calls.append(entry)


def act(name):
    """Does what the test asked for under `name`: raise, exit, or wait in an event loop."""
    what = control.get(name)
    if what == "no":
        raise ValueError("no")
    if what == "exit0":
        sys.exit(0)
    if what == "zero":
        raise ValueError("0")
    if what == "empty":
        raise ValueError()
    if what == "spin":
        spin()
    if what == "dialog":
        dialog()
    if callable(what):
        what()


def spin(ms=150):
    """Runs a nested event loop, as a plug-in's modal dialog does."""
    from PyQt6.QtCore import QEventLoop, QTimer

    loop = QEventLoop()
    QTimer.singleShot(ms, loop.quit)
    loop.exec()


def dialog(ms=150):
    """Sits in a modal dialog's exec() until it closes itself."""
    from PyQt6.QtCore import QTimer
    from PyQt6.QtWidgets import QDialog

    box = QDialog()
    QTimer.singleShot(ms, box.accept)
    box.exec()
