namespace zurid_tmp {}
