// The C functions of engine/boundary/wire.h, the wire form's constants, and
// the buffer the engine hands back.

extern "C" {
    fn zintel_v1_expand(
        input: *const u8,
        input_len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> u32;
    fn zintel_v1_free(buffer: *mut u8, len: usize);
}

// The wire form, shared with engine/boundary/wire.h: a header, a varint
// count of top-level trees, then the trees in pre-order; the request has
// its flags between the header and the count.
pub(crate) const HEADER: [u8; 4] = [b'Z', b'T', b'L', 2];

pub(crate) const FLAG_ABORTS_AS_ERRORS: u8 = 1;

pub(crate) const TAG_REFERENCE: u8 = 0;
pub(crate) const TAG_IDENT: u8 = 1;
pub(crate) const TAG_RAW_IDENT: u8 = 2;
pub(crate) const TAG_PUNCT_ALONE: u8 = 3;
pub(crate) const TAG_PUNCT_JOINT: u8 = 4;
pub(crate) const TAG_LITERAL: u8 = 5;
pub(crate) const TAG_GROUP: u8 = 6;
pub(crate) const TAG_STRING: u8 = 8;

pub(crate) const STATUS_OK: u32 = 0;
pub(crate) const STATUS_PANIC: u32 = 1;
pub(crate) const STATUS_INTERNAL_ERROR: u32 = 2;

/// A buffer the engine allocated, handed back to it when dropped.
pub(crate) struct Reply {
    ptr: *mut u8,
    len: usize,
}

impl Reply {
    pub(crate) fn is_null(&self) -> bool {
        self.ptr.is_null()
    }

    pub(crate) fn bytes(&self) -> &[u8] {
        if self.ptr.is_null() {
            &[]
        } else {
            // SAFETY: the engine hands out `len` initialised bytes at `ptr`,
            // which stay valid until `zintel_v1_free`.
            unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
        }
    }
}

impl Drop for Reply {
    fn drop(&mut self) {
        if !self.ptr.is_null() {
            // SAFETY: the buffer came from `zintel_v1_expand` and is freed once.
            unsafe { zintel_v1_free(self.ptr, self.len) }
        }
    }
}

pub(crate) fn expand(request: &[u8]) -> (u32, Reply) {
    let mut reply = Reply {
        ptr: std::ptr::null_mut(),
        len: 0,
    };
    // SAFETY: the engine reads `request` only during the call and writes a
    // buffer it owns (or null) to `reply`; it catches every exception.
    let status = unsafe {
        zintel_v1_expand(
            request.as_ptr(),
            request.len(),
            &mut reply.ptr,
            &mut reply.len,
        )
    };
    (status, reply)
}
