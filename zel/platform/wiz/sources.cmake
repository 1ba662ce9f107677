# The GP2X Wiz's platform files (-DZEL_DEVICE_WIZ=ON): the fill of pixel
# pairs the SDL-free core uses, the hooks of the framework's modules, and
# the portable readers (the timer mapping, the event-device and GPIO
# readers, the two read together, the start report). Those take every path
# as a parameter: the zel_*_wiz.cpp files alone hand them the device's
# nodes, and a PC's tests build them into a test-only library to run them
# on harmless paths. The STATIC files take the C library's place in the
# device's static link alone (the file status calls, without statx).
set(ZEL_PLATFORM_CORE_FILES zel_fill_wiz.cpp)
set(ZEL_PLATFORM_FILES zel_time_wiz.cpp zel_screen_wiz.cpp zel_hw_wiz.cpp zel_input_wiz.cpp
                       zel_report_wiz.cpp)
set(ZEL_PLATFORM_PORTABLE_FILES zel_wiz_timer.cpp zel_wiz_events.cpp zel_wiz_gpio.cpp
                                zel_wiz_buttons.cpp zel_wiz_report.cpp)
set(ZEL_PLATFORM_STATIC_FILES zel_stat_wiz.cpp)
