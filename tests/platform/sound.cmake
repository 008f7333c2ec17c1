# The sound clips, their reader and the player.
pictile_add_test(tst_wavereader SOURCES tst_wavereader.cpp LIBS pictile_sound)
# Checks that the committed clips are what tools/make-clips writes.
target_compile_definitions(tst_wavereader PRIVATE PICTILE_MAKE_CLIPS="$<TARGET_FILE:make-clips>")
add_dependencies(tst_wavereader make-clips)

pictile_add_test(tst_soundplayer SOURCES tst_soundplayer.cpp LIBS pictile_sound)
# A resource that exists but is no clip: this file.
set_source_files_properties(sound.cmake PROPERTIES QT_RESOURCE_ALIAS NOT_A_WAVE)
qt_add_resources(tst_soundplayer "not_a_wave" PREFIX "/" FILES sound.cmake)
# The same test once more on a machine without sound: PulseAudio is told to look where no server is.
pictile_register_test(tst_soundplayer_nodevice COMMAND tst_soundplayer)
set_tests_properties(tst_soundplayer_nodevice PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PULSE_SERVER=unix:/nonexistent/pictile-no-sound" TIMEOUT 300
  LABELS unit)

# The player loaded from its module as the program loads it: requests made while it loads, and no module.
# Qt Multimedia only to ask whether there is an audio device; the player is the module's.
pictile_add_test(tst_soundloader SOURCES tst_soundloader.cpp LIBS pictile_platform Qt6::Multimedia)
target_compile_definitions(tst_soundloader PRIVATE PICTILE_SOUND_MODULE="$<TARGET_FILE:pictile-sound>")
add_dependencies(tst_soundloader pictile-sound)
pictile_register_test(tst_soundloader_nodevice COMMAND tst_soundloader)
set_tests_properties(tst_soundloader_nodevice PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PULSE_SERVER=unix:/nonexistent/pictile-no-sound" TIMEOUT 300
  LABELS unit)
