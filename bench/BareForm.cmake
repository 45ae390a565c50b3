# Writes the main window's layout with plain Qt controls in place of the
# skinned ones, for the start-up benchmark's bare form (bare_form.cpp):
#
#   cmake -DINPUT=Unit1.ui -DOUTPUT=BareForm.ui -P BareForm.cmake
#
# Each skinned control becomes the Qt class it is built on, as the layout's
# own list of custom controls says; the event bindings go, since a plain
# window has none of the handlers they name. Places, sizes, fonts and texts
# stay as they are.
file(READ "${INPUT}" layout)

string(REGEX MATCHALL "<class>[A-Za-z0-9_]+</class>[ \t\r\n]*<extends>[A-Za-z0-9_]+</extends>"
       customs "${layout}")
set(classes "")
foreach(custom IN LISTS customs)
    string(REGEX REPLACE "^<class>([A-Za-z0-9_]+)</class>.*$" "\\1" class "${custom}")
    string(REGEX REPLACE "^.*<extends>([A-Za-z0-9_]+)</extends>$" "\\1" base "${custom}")
    list(APPEND classes "${class}")
    set("base_of_${class}" "${base}")
endforeach()

foreach(class IN LISTS classes)
    # A skinned control may be built on another skinned one.
    set(base "${base_of_${class}}")
    set(steps 0)
    while(DEFINED "base_of_${base}" AND steps LESS 10)
        set(base "${base_of_${base}}")
        math(EXPR steps "${steps} + 1")
    endwhile()
    if(NOT base MATCHES "^Q")
        message(FATAL_ERROR "${INPUT}: ${class} is not built on a Qt class (${base})")
    endif()
    string(REPLACE "class=\"${class}\"" "class=\"${base}\"" layout "${layout}")
endforeach()

foreach(section customwidgets connections slots)
    string(REGEX REPLACE "[ \t]*<${section}>.*</${section}>[\r\n]*" "" layout "${layout}")
endforeach()

file(WRITE "${OUTPUT}" "${layout}")
