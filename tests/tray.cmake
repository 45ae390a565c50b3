# The tray icon, its menu, the tray handlers of the main window and the
# taskbar entry.
velmora_add_widget_test(tst_tray tst_tray.cpp)

# In the X desktop: tint2 is the tray and the taskbar.
velmora_add_e2e_test(e2e_tray test_tray.py)
velmora_add_e2e_test(e2e_tray_host test_tray_host.py)
