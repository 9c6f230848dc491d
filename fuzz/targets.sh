# The fuzz targets and what each is fed: sourced by run_fuzzers.sh and
# minimise_corpus.sh, so that both know the same targets.

FUZZ_TARGETS=(fuzz_song_decode fuzz_song_render fuzz_player_bytes fuzz_type_find fuzz_wave_chunk fuzz_pattern_text)

# The seed directory of the build (BUILD_DIR/fuzz/seeds/KIND) a target starts from.
seed_kind() {
  case "$1" in
    fuzz_song_decode|fuzz_song_render|fuzz_player_bytes|fuzz_type_find) echo songs ;;
    fuzz_wave_chunk) echo drum_resources ;;
    fuzz_pattern_text) echo pattern_texts ;;
    *) return 1 ;;
  esac
}

# The libFuzzer dictionary in fuzz/, if the target has one.
dictionary_of() {
  case "$(seed_kind "$1")" in
    songs) echo song_file.dict ;;
    *) echo "" ;;
  esac
}
