// The container reader sources are added beside this file.
