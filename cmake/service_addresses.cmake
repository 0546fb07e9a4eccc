# Service base addresses, website links and support contacts.
# Every value is a cache variable: pass -DTESSORA_...=value (or use a preset) to point a build elsewhere.

set(TESSORA_PLATFORM_DOMAIN "tessora.example" CACHE STRING
    "The platform's domain; the default host of every service is derived from it")
set(_d "${TESSORA_PLATFORM_DOMAIN}")

set(TESSORA_AUTH_BASE_URL "https://auth.${_d}" CACHE STRING "Auth service base address")
set(TESSORA_GAMES_BASE_URL "https://games.${_d}" CACHE STRING "Games service base address")
set(TESSORA_WEBSITE_BASE_URL "https://${_d}" CACHE STRING "Website base address")
set(TESSORA_CATEGORY_ASSETS_BASE_URL "https://${_d}" CACHE STRING "Website root for category images")
set(TESSORA_GAMES_IMAGES_BASE_URL "https://images.games.${_d}" CACHE STRING
    "Games image host (screenshots of the built-in demo games)")
set(TESSORA_LAUNCHER_BASE_URL "https://launcher.${_d}" CACHE STRING "Launcher service base address")
set(TESSORA_PAYMENTS_BASE_URL "https://payments.${_d}" CACHE STRING "Payments service base address")
set(TESSORA_USERS_BASE_URL "https://users.${_d}" CACHE STRING "Users service base address")
set(TESSORA_USERS_CDN_BASE_URL "https://cdn.${_d}" CACHE STRING "User-content CDN base address")
set(TESSORA_MESSENGER_BASE_URL "https://messenger.${_d}" CACHE STRING "Messenger service base address")
set(TESSORA_MESSENGER_WEBSOCKET_URL "wss://messenger.${_d}/websocket" CACHE STRING "Messenger real-time socket")
set(TESSORA_WEBSITE_DOMAIN "${_d}" CACHE STRING
    "Website domain accepted in https friend-invitation links (also with a leading www.)")
set(TESSORA_SUPPORT_URL "https://${_d}/support" CACHE STRING "Support page")
set(TESSORA_SUPPORT_EMAIL "support@${_d}" CACHE STRING "Support e-mail address")

# Build-time overrides (empty: the defaults above are used). A value without "://" gets "https://"
# (games, website) or "http://" (launcher service, also used for payments) put in front.
set(TESSORA_GAMES_OVERRIDE "" CACHE STRING "Override of the games service address")
set(TESSORA_WEBSITE_OVERRIDE "" CACHE STRING "Override of the website address")
set(TESSORA_LAUNCHER_OVERRIDE "" CACHE STRING "Override of the launcher and payments service address")

unset(_d)

include(${CMAKE_CURRENT_LIST_DIR}/release_address_check.cmake)
tessora_check_release_service_addresses()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in
               ${CMAKE_BINARY_DIR}/generated/tessora/build_config.h @ONLY)
