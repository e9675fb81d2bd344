#pragma once
// Large buffers placed and flagged so that the system can back them with
// huge pages, and freed memory given back to the system.

#include <cstddef>

namespace vq::sys {

// Asks for the whole 2 MB blocks inside [data, data + bytes) to be backed by
// huge pages when first written. A large buffer written from end to end (a
// decoded image, a font program) then costs a few page faults instead of one
// for each 4 KB, which on a virtual machine is most of its time. Memory
// around the range is not affected; nothing happens where the system does
// not offer huge pages.
void AdviseHugePages(void* data, std::size_t bytes);

// Zeroed memory of at least `bytes`, starting on a 2 MB boundary and advised
// as above, so that all of it but the last partial block can be huge pages;
// null when there is no room. Released by FreeLargeBuffer with the same size.
void* AllocateLargeBuffer(std::size_t bytes);
void FreeLargeBuffer(void* data, std::size_t bytes);

// Gives the pages of freed heap memory back to the system. The allocator
// keeps what a closed document freed for later use, so the program would
// stand tens of megabytes above where it stood before the document; called
// once a document has closed.
void GiveBackFreedMemory();

}  // namespace vq::sys
