// On-demand download of UI libraries that are not on the device:
//   sui::stemp          a placeholder widget (kind 19) standing in a container, or waiting for a script,
//                       until its library arrives; it draws its replacement widget meanwhile;
//   sui::sdown          the downloader interface the application implements over the updater;
//   sui::sdown_lib      one pending library file and the placeholders waiting for it;
//   sui::sdown_manager  the pending files by path and the installed downloader.
// When a file arrives, each waiting placeholder in a container is swapped for the built element through
// the container's replace; a placeholder without a container hands the element to its read script.
//
// Ownership: the manager holds one reference per pending file and one on the downloader; a placeholder
// holds one on its pending file (the file lists it without one) and one on its replacement. A
// placeholder made for a read script belongs to its pending file until the file completes.
//
// Threading: GL thread only (the updater reports from its main-thread delivery).
#pragma once

#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/singleton.h"
#include "sui/sbase.h"

namespace sui {

class sdown_lib;
class sdown_manager;

// The result handed to complete: 1 downloaded, anything else not.
enum _sui_file_down_type { sui_file_down_fail = 0, sui_file_down_ok = 1 };

class stemp : public sbase {
public:
    explicit stemp(sui_type type = sui_type_placeholder) : sbase(type) {}
    ~stemp() override;

    // Draws the replacement in the placeholder's place (nothing without one).
    void visit(float x0, float y0, float alpha, float sx, float sy, bool gray) override;
    using sbase::visit;

    // The widget drawn until the element arrives (one reference; its parent becomes the placeholder).
    void set_replace(sbase* w);
    // The replacement leaving (it takes another parent or none): the placeholder lets it go.
    void remove_child(sbase* child) override;
    sbase* get_replace() const { return replacement_; }
    // Waits for the pending file (one reference; listed in it).
    void set_down_lib(sdown_lib* d);
    // Leaves the pending file.
    void clear_down_lib();
    sdown_lib* get_down_lib() const { return down_lib_; }

    // The read script with the element (which may be null), when a read script is set.
    void finish(sbase* element);
    // The progress script with this placeholder's name, total and done bytes, when one is set.
    void fprocess(unsigned total, unsigned done);

    void set_element_name(const char* s) { element_name_ = s ? s : ""; }
    const char* get_element_name() const { return element_name_.c_str(); }
    void set_script_read(const char* s) { script_read_ = s ? s : ""; }
    void set_script_progress(const char* s) { script_progress_ = s ? s : ""; }

private:
    sbase* replacement_ = nullptr;
    sdown_lib* down_lib_ = nullptr;
    clib::string element_name_;
    clib::string script_read_;
    clib::string script_progress_;
};

class sdown : public clib::refobject {
public:
    sdown();
    ~sdown() override = default;

    // Queues the file on whatever fetches it; what the result means is the implementation's.
    virtual int start_down(const char* path) = 0;
    // The download manager's complete / fprocess; false for a null path or without a manager.
    bool complete(const char* path, _sui_file_down_type result);
    bool fprocess(const char* path, unsigned total, unsigned done);

protected:
    sdown_manager* manager_;
};

class sdown_lib : public clib::refobject {
public:
    sdown_lib(const char* lib_name, const char* path);

    // Lists a placeholder once (none for null). remove_stemp forgets it.
    void add_stemp(stemp* p);
    void remove_stemp(stemp* p);
    void clear() { placeholders_.clear(); }
    // Every listed placeholder's progress, in order.
    void fprocess(unsigned total, unsigned done);
    // The file arrived: every listed placeholder gets its element (see sdown_manager::complete).
    void finish();
    // The file failed: placeholders in containers stay as they are; those without one are released.
    void fail();

    const clib::string& get_lib_name() const { return lib_name_; }
    const clib::string& get_path() const { return path_; }
    std::size_t size() const { return placeholders_.size(); }

private:
    // The listed placeholders, each with a reference held for the walk, so that scripts run meanwhile
    // may release any of them.
    clib::vector<clib::ref_ptr<stemp>> snapshot() const;

    clib::string lib_name_;
    clib::string path_;
    clib::vector<stemp*> placeholders_;
    bool busy_ = false;
};

class sdown_manager {
public:
    static sdown_manager& get_instance() { return clib::singleton<sdown_manager>::get_instance(); }

    // Installs the downloader (one reference; the previous one released).
    void set_down(sdown* d);
    sdown* get_down() const { return down_.get(); }
    // Registers the request: a file not pending yet is entered and handed to the downloader (when one
    // is installed); a second request for it only joins. With a placeholder, it waits for the file
    // and the element name is kept in it. Nothing unless lib and file are non-null.
    void start_down(const char* file, const char* lib, const char* element, stemp* placeholder);
    // The pending file, or null; no reference for the caller.
    sdown_lib* get_lib(const char* file) const;
    void add_lib(const char* file, sdown_lib* d);
    void remove_lib(const char* file);
    void fprocess(const char* file, unsigned total, unsigned done);
    // The file is taken out of the pending map first (so a script run by the completion may ask for it
    // again, as a new download); with result 1 its placeholders get their elements, otherwise only
    // those without a container are released.
    void complete(const char* file, _sui_file_down_type result);
    void clear();
    std::size_t size() const { return libs_.size(); }

private:
    clib::map<clib::string, sdown_lib*> libs_;  // one reference each
    clib::ref_ptr<sdown> down_;
};

}  // namespace sui
