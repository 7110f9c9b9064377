// root application
