/*
 * Loads a script by logical name into a memory stream, steps over any file header within that same
 * memory and runs what remains as text in the engine.
 */
#include "app/script_host.h"

#include "core/config.h"
#include "core/file_header.h"
#include "core/file_util.h"
#include "core/mem_stream.h"
#include "core/singleton.h"

const char* script_file_process(clib::sistream* stream) {
    if (!stream) return nullptr;
    const unsigned char* start = stream->get_current_point();
    if (!start) return nullptr;
    std::size_t offset = 0;
    std::size_t body = 0;
    // skip_point moves the stream, so the result is built from the start taken beforehand; with an
    // offset of 20 both end up at byte 20.
    if (clib::file_util::open_data_file(const_cast<unsigned char*>(start), stream->avaible(), offset, body) &&
        stream->skip_point(offset))
        return reinterpret_cast<const char*>(start + offset);
    return reinterpret_cast<const char*>(start);
}

int run_script_file(const char* path) {
    if (!path || !*path) return 0;
    clib::simem_stream stream;
    if (!clib::file_util::read_whole(path, clib::file_util::lookup_copy_asset_database, stream)) return 0;
    // Plain or headed, the bytes already read are what runs, wherever they came from.
    const char* text = script_file_process(&stream);
    if (!text) return 0;
    clib::script_engine* engine =
        clib::singleton<clib::script_engine_manager>::get_instance().get_engine(clib::app_script_engine_name);
    // The length is read after the header was skipped, so it counts the body alone.
    return engine->run_data(path, text, int(stream.avaible()));
}
