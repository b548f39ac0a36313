# Checks an AVI the way a player opens it, with ffprobe and ffmpeg: its frame count, picture size,
# frame rate and sound, and that its frames and samples come back byte for byte.
#   Either -DVLM=path -DCLIP=file.vlm -DOUT=base -DEXIT=n [-DSTDERR=regex] [-DDECODE_ARGS=a|b]
#     runs `vlm decode CLIP --avi OUT.avi --rgb OUT.rgb --wav OUT.wav` and expects the frames of
#     its --rgb and the samples of its --wav (from their start),
#   or -DAVI=file -DRGB=file -DPCM=file checks a made file against the frames and samples given.
#   -DFRAMES=n -DSIZE=WxH -DRATE=num/den -DSAMPLE_RATE=hz|none [-DSAMPLES=n]
#   [-DWHOLE=ON]: the AVI must hold all of --rgb and --wav, not only their start.
# Skipped (SKIP: in the output) when ffmpeg or ffprobe is not on PATH.
find_program(FFMPEG ffmpeg)
find_program(FFPROBE ffprobe)
if(NOT FFMPEG OR NOT FFPROBE)
  message("SKIP: ffmpeg and ffprobe are not on PATH")
  return()
endif()

if(DEFINED CLIP)
  set(AVI ${OUT}.avi)
  set(RGB ${OUT}.rgb)
  set(WAV ${OUT}.wav)
  file(REMOVE ${AVI} ${RGB} ${WAV})
  set(extra "")
  if(DEFINED DECODE_ARGS)
    string(REPLACE "|" ";" extra "${DECODE_ARGS}")
  endif()
  execute_process(COMMAND ${VLM} decode ${CLIP} --avi ${AVI} --rgb ${RGB} --wav ${WAV} ${extra}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(report "vlm decode ${CLIP}\n-- exit ${status}\n-- stdout:\n${out}\n-- stderr:\n${err}")
  if(NOT status STREQUAL EXIT)
    message(FATAL_ERROR "expected exit ${EXIT}\n${report}")
  endif()
  if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
    message(FATAL_ERROR "stderr does not match '${STDERR}'\n${report}")
  endif()
  if(NOT DEFINED STDERR AND NOT err STREQUAL "")
    message(FATAL_ERROR "unexpected stderr\n${report}")
  endif()
  set(sound_file ${WAV})
  set(sound_offset 44)
else()
  set(report "${AVI}")
  set(sound_file ${PCM})
  set(sound_offset 0)
endif()

# What ffprobe sees, frames counted by reading them.
execute_process(COMMAND ${FFPROBE} -v error -count_frames -show_entries
                        stream=codec_type,codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames,sample_rate,channels
                        -of flat ${AVI}
                RESULT_VARIABLE probe_status OUTPUT_VARIABLE probe ERROR_VARIABLE probe_err)
if(NOT probe_status EQUAL 0 OR NOT probe_err STREQUAL "")
  message(FATAL_ERROR "ffprobe cannot open ${AVI}:\n${probe_err}\n${report}")
endif()
string(REPLACE "x" ";" size "${SIZE}")
list(GET size 0 width)
list(GET size 1 height)
set(expected
    "streams.stream.0.codec_name=\"rawvideo\""
    "streams.stream.0.codec_type=\"video\""
    "streams.stream.0.width=${width}"
    "streams.stream.0.height=${height}"
    "streams.stream.0.r_frame_rate=\"${RATE}\""
    "streams.stream.0.nb_frames=\"${FRAMES}\""
    "streams.stream.0.nb_read_frames=\"${FRAMES}\"")
if(SAMPLE_RATE STREQUAL "none")
  if(probe MATCHES "streams.stream.1")
    message(FATAL_ERROR "a second stream in a video-only AVI:\n${probe}\n${report}")
  endif()
else()
  list(APPEND expected
       "streams.stream.1.codec_name=\"pcm_s16le\""
       "streams.stream.1.sample_rate=\"${SAMPLE_RATE}\""
       "streams.stream.1.channels=1"
       "streams.stream.1.nb_frames=\"${SAMPLES}\"")
endif()
foreach(line IN LISTS expected)
  string(FIND "${probe}" "${line}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "ffprobe does not show ${line}:\n${probe}\n${report}")
  endif()
endforeach()

# The frames as RGB24, one for one (no frame doubled or dropped), against the start of RGB.
set(decoded_rgb ${AVI}.ffmpeg.rgb)
execute_process(COMMAND ${FFMPEG} -v error -y -i ${AVI} -map 0:v -f rawvideo -pix_fmt rgb24
                        -fps_mode passthrough ${decoded_rgb}
                RESULT_VARIABLE ffmpeg_status ERROR_VARIABLE ffmpeg_err)
if(NOT ffmpeg_status EQUAL 0 OR NOT ffmpeg_err STREQUAL "")
  message(FATAL_ERROR "ffmpeg cannot read the frames of ${AVI}:\n${ffmpeg_err}\n${report}")
endif()
math(EXPR rgb_bytes "${FRAMES} * ${width} * ${height} * 3")
file(SIZE ${decoded_rgb} got_bytes)
file(SIZE ${RGB} all_rgb_bytes)
if(NOT got_bytes EQUAL rgb_bytes OR (WHOLE AND NOT all_rgb_bytes EQUAL rgb_bytes))
  message(FATAL_ERROR "ffmpeg gives ${got_bytes} bytes of frames, expected ${rgb_bytes} of the "
                      "${all_rgb_bytes} in ${RGB}\n${report}")
endif()
file(READ ${decoded_rgb} got HEX)
file(READ ${RGB} want LIMIT ${rgb_bytes} HEX)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "the frames ffmpeg reads from ${AVI} differ from ${RGB}\n${report}")
endif()

# The samples, against the start of the WAV data (or the PCM file).
file(SIZE ${sound_file} sound_file_bytes)
math(EXPR all_sound_bytes "${sound_file_bytes} - ${sound_offset}")
if(SAMPLE_RATE STREQUAL "none")
  if(WHOLE AND DEFINED CLIP)
    # The WAV of a clip without sound is empty; so is the AVI's sound.
    if(NOT all_sound_bytes EQUAL 0)
      message(FATAL_ERROR "${WAV} has sound but the AVI has none\n${report}")
    endif()
  endif()
  return()
endif()
set(decoded_pcm ${AVI}.ffmpeg.pcm)
execute_process(COMMAND ${FFMPEG} -v error -y -i ${AVI} -map 0:a -f s16le -c:a pcm_s16le
                        ${decoded_pcm}
                RESULT_VARIABLE ffmpeg_status ERROR_VARIABLE ffmpeg_err)
if(NOT ffmpeg_status EQUAL 0 OR NOT ffmpeg_err STREQUAL "")
  message(FATAL_ERROR "ffmpeg cannot read the sound of ${AVI}:\n${ffmpeg_err}\n${report}")
endif()
math(EXPR sound_bytes "${SAMPLES} * 2")
file(SIZE ${decoded_pcm} got_bytes)
if(NOT got_bytes EQUAL sound_bytes OR (WHOLE AND NOT all_sound_bytes EQUAL sound_bytes))
  message(FATAL_ERROR "ffmpeg gives ${got_bytes} bytes of sound, expected ${sound_bytes} of the "
                      "${all_sound_bytes} in ${sound_file}\n${report}")
endif()
file(READ ${decoded_pcm} got HEX)
file(READ ${sound_file} want OFFSET ${sound_offset} LIMIT ${sound_bytes} HEX)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "the sound ffmpeg reads from ${AVI} differs from ${sound_file}\n${report}")
endif()
