# OpenCV: the config file comes only with the large libopencv-dev, so fall back to plain finds
# of the modules we use. Result: OpenCV_LIBS (targets) and OpenCV_INCLUDE_DIRS. Only the
# modules the vision layer calls are linked: each further one is loaded at every start.
set(_cv_modules core imgproc calib3d features2d)
find_package(OpenCV 4 QUIET COMPONENTS ${_cv_modules})
if(NOT OpenCV_FOUND)
  find_path(OpenCV_INCLUDE_DIRS opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
  set(OpenCV_LIBS "")
  foreach(m IN LISTS _cv_modules)
    find_library(OpenCV_${m}_LIBRARY opencv_${m} REQUIRED)
    if(NOT TARGET opencv_${m})
      add_library(opencv_${m} UNKNOWN IMPORTED)
      set_target_properties(opencv_${m} PROPERTIES IMPORTED_LOCATION "${OpenCV_${m}_LIBRARY}"
                            INTERFACE_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIRS}")
    endif()
    list(APPEND OpenCV_LIBS opencv_${m})
  endforeach()
endif()
