# Shared compile settings for every target of the project.
function(tessora_target_defaults target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wno-unused-parameter
    # QCoro's coroutine frames trip this g++ 12 false positive.
    -Wno-mismatched-new-delete
    # Records are built with designated initializers that leave defaulted fields out on purpose.
    -Wno-missing-field-initializers)
  target_compile_definitions(${target} PRIVATE
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_NO_FOREACH)
endfunction()
