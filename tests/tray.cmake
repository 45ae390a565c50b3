# The tray icon, its menu and the tray handlers of the main window.
velmora_add_widget_test(tst_tray tst_tray.cpp)
