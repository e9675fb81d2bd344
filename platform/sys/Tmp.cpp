namespace vq::sys {}
