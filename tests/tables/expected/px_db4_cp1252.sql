CREATE TABLE `fx_px_db4_cp1252` (
  `KUNDE` varchar(25) DEFAULT NULL,
  `ORT` varchar(20) DEFAULT NULL,
  `UMSATZ` decimal(12,2) DEFAULT NULL,
  `KURS` decimal(10,4) DEFAULT NULL,
  `SEIT` date DEFAULT NULL,
  `STAMM` tinyint(1) DEFAULT NULL,
  `NOTIZ` longtext DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
