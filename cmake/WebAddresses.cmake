# The two web addresses the program opens in the desktop's browser, settings
# of the build so that a distributor can point them elsewhere:
#
#   VELMORA_HOME_PAGE  the maker's home page: the blog link in the status bar,
#                      the tray menu's 主頁, the AppStream homepage and the
#                      Debian package's Homepage
#   VELMORA_FORUM      the forum: the banner
#
# Each is checked and brought into its encoded form here, once; everything
# else reads the results, VELMORA_HOME_PAGE_URL and VELMORA_FORUM_URL.

# velmora_encode_web_address(<variable> <out>): sets <out> to the address held
# in <variable> in its encoded form (spaces, non-ASCII characters and the other
# characters an address may not carry written as %XX of their UTF-8 bytes; the
# scheme and host in lower case). Stops with an error naming <variable> when
# the value is not an http or https address with a host.
function(velmora_encode_web_address variable out)
    set(value "${${variable}}")
    set(hint "give a whole address such as https://example.org/velmora")

    # Control characters (a line break pasted with the address, a tab) have
    # no encoded form that would still mean what was meant.
    string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29
        30 31 127 controls)
    if(value MATCHES "[${controls}]")
        message(FATAL_ERROR "${variable} holds a control character: \"${value}\"; ${hint}")
    endif()
    if(NOT value MATCHES "^([A-Za-z][A-Za-z0-9+.-]*):(.*)$")
        message(FATAL_ERROR "${variable} is not a web address: \"${value}\"; ${hint}")
    endif()
    string(TOLOWER "${CMAKE_MATCH_1}" scheme)
    set(rest "${CMAKE_MATCH_2}")
    if(NOT scheme MATCHES "^https?$")
        message(FATAL_ERROR
            "${variable} must be an http or https address, not ${scheme}: \"${value}\"")
    endif()
    if(NOT rest MATCHES "^//([^/?#]*)(.*)$")
        message(FATAL_ERROR "${variable} has no host: \"${value}\"; ${hint}")
    endif()
    set(authority "${CMAKE_MATCH_1}")
    set(tail "${CMAKE_MATCH_2}")

    # The host: a name of ASCII letters, digits, dots and hyphens (a
    # non-ASCII name goes in its xn-- form, as DNS knows it), an IPv4
    # address, or an IPv6 address in brackets; then an optional port.
    if(NOT authority MATCHES "^(([^@]*)@)?([A-Za-z0-9._~-]+|\\[[0-9A-Fa-f:.]+\\])(:([0-9]*))?$")
        message(FATAL_ERROR
            "${variable} has no valid host: \"${value}\"; the host is a name of ASCII "
            "letters, digits, dots and hyphens (an international name in its xn-- form), "
            "or an IP address")
    endif()
    set(has_userinfo "${CMAKE_MATCH_1}")
    set(userinfo "${CMAKE_MATCH_2}")
    string(TOLOWER "${CMAKE_MATCH_3}" host)
    set(has_port "${CMAKE_MATCH_4}")
    set(port "${CMAKE_MATCH_5}")
    if(port AND port GREATER 65535)
        message(FATAL_ERROR "${variable} has a port beyond 65535: \"${value}\"")
    endif()

    # Path and query, then the fragment, in which a second # has no place.
    set(fragment "")
    string(FIND "${tail}" "#" hash)
    if(hash GREATER_EQUAL 0)
        math(EXPR after "${hash} + 1")
        string(SUBSTRING "${tail}" ${after} -1 fragment)
        string(SUBSTRING "${tail}" 0 ${hash} tail)
        _velmora_percent_encode("${fragment}" fragment "#")
        set(fragment "#${fragment}")
    endif()
    _velmora_percent_encode("${userinfo}" userinfo)
    _velmora_percent_encode("${tail}" tail)
    set(encoded "${scheme}://")
    if(has_userinfo)
        string(APPEND encoded "${userinfo}@")
    endif()
    string(APPEND encoded "${host}")
    if(has_port)
        string(APPEND encoded ":${port}")
    endif()
    string(APPEND encoded "${tail}${fragment}")
    set(${out} "${encoded}" PARENT_SCOPE)
endfunction()

# Writes each byte that an address may not carry as it is as %XX, and each
# byte of the optional third argument. A % that already starts an escape
# stays; any other % is itself escaped.
function(_velmora_percent_encode text out)
    set(also "${ARGV2}")
    set(result "")
    string(LENGTH "${text}" length)
    set(i 0)
    while(i LESS length)
        string(SUBSTRING "${text}" ${i} 1 byte)
        string(FIND "${also}" "${byte}" excluded)
        if(excluded EQUAL -1 AND byte MATCHES "^[A-Za-z0-9._~:/?#@!$&'()*+,;=-]$")
            string(APPEND result "${byte}")
        elseif(byte STREQUAL "%")
            string(SUBSTRING "${text}" ${i} 3 escape)
            if(escape MATCHES "^%[0-9A-Fa-f][0-9A-Fa-f]$")
                string(APPEND result "%")
            else()
                string(APPEND result "%25")
            endif()
        else()
            string(HEX "${byte}" hex)
            string(TOUPPER "${hex}" hex)
            string(APPEND result "%${hex}")
        endif()
        math(EXPR i "${i} + 1")
    endwhile()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# In script mode (cmake -P) only the functions are wanted.
if(CMAKE_SCRIPT_MODE_FILE)
    return()
endif()

set(VELMORA_HOME_PAGE "https://blog.velmora.example" CACHE STRING
    "The maker's home page: the blog link, the tray menu's 主頁, the AppStream and Debian homepage")
set(VELMORA_FORUM "https://bbs.velmora.example/" CACHE STRING
    "The forum, opened by the banner")

velmora_encode_web_address(VELMORA_HOME_PAGE VELMORA_HOME_PAGE_URL)
velmora_encode_web_address(VELMORA_FORUM VELMORA_FORUM_URL)
# In the cache too, where the end-to-end tests read what this build opens.
set(VELMORA_HOME_PAGE_URL "${VELMORA_HOME_PAGE_URL}" CACHE INTERNAL "")
set(VELMORA_FORUM_URL "${VELMORA_FORUM_URL}" CACHE INTERNAL "")
