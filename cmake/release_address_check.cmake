# A release build refuses, at configure time, a payments or launcher service address that is not
# https, even when plain http is otherwise allowed (TESSORA_ALLOW_INSECURE_SERVICES): the payments
# service receives the player's access token in its request bodies, and the launcher service
# override also replaces the payments address.
#
# Reads CMAKE_BUILD_TYPE, TESSORA_PAYMENTS_BASE_URL, TESSORA_LAUNCHER_BASE_URL and
# TESSORA_LAUNCHER_OVERRIDE. Run on its own (cmake -D... -P this file) it checks the values given.

function(tessora_check_release_service_addresses)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  set(_refused "")
  foreach(_name IN ITEMS TESSORA_PAYMENTS_BASE_URL TESSORA_LAUNCHER_BASE_URL)
    string(STRIP "${${_name}}" _value)
    if(NOT _value MATCHES "^[Hh][Tt][Tt][Pp][Ss]://[^/]")
      list(APPEND _refused "${_name}=\"${${_name}}\"")
    endif()
  endforeach()
  # An override without a scheme becomes https; one with another scheme is refused.
  string(STRIP "${TESSORA_LAUNCHER_OVERRIDE}" _override)
  if(_override MATCHES "://" AND NOT _override MATCHES "^[Hh][Tt][Tt][Pp][Ss]://[^/]")
    list(APPEND _refused "TESSORA_LAUNCHER_OVERRIDE=\"${TESSORA_LAUNCHER_OVERRIDE}\"")
  endif()
  if(_refused)
    list(JOIN _refused ", " _list)
    message(FATAL_ERROR "A release build must use https for the payments and launcher services; refused: ${_list}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tessora_check_release_service_addresses()
endif()
