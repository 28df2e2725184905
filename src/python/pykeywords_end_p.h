// Closes the block that pykeywords_begin_p.h opened.
#ifdef PELLORA_PY_KEYWORDS_BLOCK
#undef signals
#undef slots
#undef emit
#undef PELLORA_PY_KEYWORDS_BLOCK
#endif
