# A hook module that fails while it is imported.
raise RuntimeError("broken on import")
