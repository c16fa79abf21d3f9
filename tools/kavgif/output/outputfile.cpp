#include "output/outputfile.h"

#include <cstdio>
#include <random>

#include "abi/errors.h"
#include "files/hostfiles.h"
#include "os/showntext.h"

namespace {

// Names of temporary files tried before giving up on finding a free one.
constexpr int NameTries = 16;

std::string Suffix() {
    static std::mt19937_64 random{std::random_device{}()};
    char text[32];
    std::snprintf(text, sizeof text, ".%016llx.part", static_cast<unsigned long long>(random()));
    return text;
}

platform::FileHandle HandleOfPart(void *part, bool create) { return static_cast<PartFile *>(part)->Handle(create); }

}  // namespace

OutputFile::OutputFile(const char *name) : name_(name) {
    local_ = IsLocalFileName(name);
    // Standard output is gathered by the tool's memory table, "mem:" names
    // are written by the driver, both by their names.
    gathered_ = IsStandardStream(name);
    if (!local_) writeName_ = name_;
}

OutputFile::OutputFile(const HeldFolder &folder, const std::string &leaf, const std::string &name)
    : name_(name), folder_(&folder), leaf_(leaf), local_(true) {}

OutputFile::~OutputFile() {
    Unserve();
    if (!committed_) Discard();
}

void OutputFile::Serve() { served_ = WideName(writeName_); }

// Once the temporary file is committed or removed, no document served from
// then on reaches it by its name.
void OutputFile::Unserve() { served_.clear(); }

void OutputFile::ServeIn(FileTable &files, MemoryTable &memory) {
    if (!served_.empty()) files.Serve(served_.c_str(), {HandleOfPart, &part_});
    if (gathered_) memory.ServeOutput(&output_);
}

void OutputFile::Discard() {
    Unserve();
    if (gathered_ && made_) output_.Discard();
    if (!inPlace_) part_.Remove();
    part_.Close();
}

bool OutputFile::Create(std::string &reason) {
    if (made_) return true;
    if (!local_) {
        // What the driver gathers as standard output starts empty; the
        // descriptor it goes out through is held from now on.
        if (gathered_) {
            if (!part_.OpenStandardOutput(reason)) {
                failureCode_ = part_.FailureCode();
                return false;
            }
            output_.Discard();
            inPlace_ = true;
        }
        made_ = true;
        return true;
    }
    writeName_.clear();
    OutputKind kind = OutputKind::Missing;
    if (!(folder_ ? part_.FindIn(*folder_, PathOfName(leaf_), kind, reason)
                  : part_.Find(PathOfName(name_), kind, reason))) {
        failureCode_ = part_.FailureCode();
        return false;
    }
    if (kind == OutputKind::Special) {
        // Opened now, so that a device the user may not write fails before
        // any work and a FIFO has its reader; written only at Commit. The
        // driver writes the memory table's standard output in its place.
        if (!part_.OpenInPlace(reason)) {
            failureCode_ = part_.FailureCode();
            return false;
        }
        output_.Discard();
        inPlace_ = gathered_ = made_ = true;
        writeName_ = "-";
        return true;
    }
    // What a killed run left for this name goes before a new one is made.
    part_.RemoveStale();
    for (int k = 0; k < NameTries; ++k) {
        const PartFile::Made made = part_.Create(Suffix(), reason);
        if (made == PartFile::Made::Made) {
            made_ = true;
            writeName_ = part_.Name();
            Serve();
            if (!holdNote_) PrintNote();
            return true;
        }
        if (made == PartFile::Made::Failed) {
            failureCode_ = part_.FailureCode();
            return false;
        }
    }
    failureCode_ = KavErrCreate;
    return false;
}

bool OutputFile::Append(const uint8_t *data, size_t size, std::string &reason) {
    if (!local_ && !gathered_) {
        reason = "not a local file (a \"mem:\" name or a URL): the tool writes local files and standard output";
        return false;
    }
    if (!Create(reason)) return false;
    if (gathered_) return output_.Append(data, size, reason);
    return part_.Write(data, size, reason);
}

bool OutputFile::Write(const std::vector<uint8_t> &bytes, std::string &reason) {
    return Append(bytes.data(), bytes.size(), reason);
}

bool OutputFile::Commit(std::string &reason) {
    if (!local_ && !gathered_) return true;
    if (!made_) return false;
    Unserve();
    if (gathered_) {
        // Committed whatever the write gives: what a device or pipe took
        // is gone, and a failure is the caller's to report.
        committed_ = true;
        const std::vector<uint8_t> &bytes = output_.bytes;
        const bool written = part_.Write(bytes.data(), bytes.size(), reason) && part_.CloseInPlace(reason);
        part_.Close();
        output_.Discard();
        return written;
    }
    if (!Sync(reason)) {
        Discard();
        return false;
    }
    return Place(reason) && SyncFolder(reason);
}

void OutputFile::PrintNote() const {
    if (!part_.Note().empty())
        std::fprintf(stderr, "kavgif: %s: note: %s\n", ShownName(name_).c_str(), part_.Note().c_str());
}

void OutputFile::StartSync() {
    if (OnDisk()) part_.StartSync();
}

bool OutputFile::Sync(std::string &reason) {
    if (!OnDisk()) {
        reason = "the file is not one to sync";
        return false;
    }
    synced_ = part_.SyncData(reason);
    return synced_;
}

bool OutputFile::Place(std::string &reason) {
    if (!synced_) {
        reason = "the file was not synced";
        Discard();
        return false;
    }
    Unserve();
    switch (part_.Rename(reason)) {
    case PartFile::Replaced::Replaced:
        committed_ = true;
        return true;
    case PartFile::Replaced::Unsynced:
        committed_ = true;
        return false;
    case PartFile::Replaced::NotReplaced:
        break;
    }
    Discard();
    return false;
}

bool OutputFile::SyncFolder(std::string &reason) { return part_.SyncFolder(reason); }

bool WriteWholeFile(const char *name, const std::vector<uint8_t> &bytes, std::string &reason) {
    OutputFile out(name);
    return out.Write(bytes, reason) && out.Commit(reason);
}
