-- Another script of the project.
g_garageSize = 2
