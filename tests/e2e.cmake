# End-to-end tests: the real binary in the X desktop of scripts/desktop-session.sh.
velmora_add_e2e_test(e2e_startup test_startup.py)
velmora_add_e2e_test(e2e_accessibility test_accessibility.py)
