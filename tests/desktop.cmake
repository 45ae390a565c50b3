# Desktop integration: the choice of display platform, the installed files,
# the package, and a whole session that must write nothing.

velmora_add_widget_test(tst_platformchoice tst_platformchoice.cpp)

velmora_add_e2e_test(e2e_desktop_platform test_desktop_platform.py)
velmora_add_e2e_test(e2e_desktop_nothing_written test_desktop_nothing_written.py)

# Installs into a temporary prefix and builds the package into a temporary
# folder: both need the whole build tree.
velmora_add_e2e_test(e2e_install test_install.py)
set_property(TEST e2e_install APPEND PROPERTY ENVIRONMENT "VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR}")
