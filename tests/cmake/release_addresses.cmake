# The configure-time check of a release build's payments and launcher service addresses, run on its
# own in script mode with each set of values.
set(_check "${PROJECT_SOURCE_DIR}/cmake/release_address_check.cmake")
set(_https -DTESSORA_PAYMENTS_BASE_URL=https://payments.tessora.example -DTESSORA_LAUNCHER_BASE_URL=https://launcher.tessora.example)

function(tessora_release_address_test name expectation)
  add_test(NAME cmake_release_addresses_${name} COMMAND ${CMAKE_COMMAND} ${ARGN} -P "${_check}")
  if(expectation STREQUAL "refused")
    set_tests_properties(cmake_release_addresses_${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "release build must use https.*refused:")
  else()
    set_tests_properties(cmake_release_addresses_${name} PROPERTIES FAIL_REGULAR_EXPRESSION "refused")
  endif()
endfunction()

tessora_release_address_test(all_https accepted -DCMAKE_BUILD_TYPE=Release ${_https})
tessora_release_address_test(https_in_capitals accepted -DCMAKE_BUILD_TYPE=Release
  -DTESSORA_PAYMENTS_BASE_URL=HTTPS://payments.tessora.example -DTESSORA_LAUNCHER_BASE_URL=https://launcher.tessora.example)
tessora_release_address_test(https_override accepted -DCMAKE_BUILD_TYPE=Release ${_https}
  -DTESSORA_LAUNCHER_OVERRIDE=https://10.0.0.5)
tessora_release_address_test(other_build_types_take_http accepted -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DTESSORA_PAYMENTS_BASE_URL=http://127.0.0.1:8765/payments -DTESSORA_LAUNCHER_BASE_URL=http://127.0.0.1:8765/launcher)
tessora_release_address_test(http_payments refused -DCMAKE_BUILD_TYPE=Release
  -DTESSORA_PAYMENTS_BASE_URL=http://payments.tessora.example -DTESSORA_LAUNCHER_BASE_URL=https://launcher.tessora.example)
tessora_release_address_test(http_launcher refused -DCMAKE_BUILD_TYPE=Release
  -DTESSORA_PAYMENTS_BASE_URL=https://payments.tessora.example -DTESSORA_LAUNCHER_BASE_URL=http://launcher.tessora.example)
tessora_release_address_test(empty_payments refused -DCMAKE_BUILD_TYPE=Release
  -DTESSORA_PAYMENTS_BASE_URL= -DTESSORA_LAUNCHER_BASE_URL=https://launcher.tessora.example)
tessora_release_address_test(https_without_host refused -DCMAKE_BUILD_TYPE=Release
  -DTESSORA_PAYMENTS_BASE_URL=https:///payments -DTESSORA_LAUNCHER_BASE_URL=https://launcher.tessora.example)
tessora_release_address_test(override_without_scheme_is_https accepted -DCMAKE_BUILD_TYPE=Release ${_https}
  -DTESSORA_LAUNCHER_OVERRIDE=10.0.0.5:8080)
tessora_release_address_test(http_override refused -DCMAKE_BUILD_TYPE=Release ${_https}
  -DTESSORA_LAUNCHER_OVERRIDE=http://10.0.0.5)
tessora_release_address_test(insecure_services_allowed_still_refused refused -DCMAKE_BUILD_TYPE=Release
  -DTESSORA_ALLOW_INSECURE_SERVICES=ON -DTESSORA_PAYMENTS_BASE_URL=http://127.0.0.1:8765/payments
  -DTESSORA_LAUNCHER_BASE_URL=https://launcher.tessora.example)
