# A hook bound to something that cannot be called.
init_menu = "not callable"
